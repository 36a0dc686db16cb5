/* A library exporting numbered and named entries for the module tests. */
int kes_ordinal_3(int x) { return x * 3; }
int getAPIVersion(void) { return 0x0300; }
