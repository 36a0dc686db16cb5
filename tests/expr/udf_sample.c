/* A user library for the CDLL tests: entries called with the document and
   a text buffer of the given size, declared in kes_user_functions; HIDDEN
   is exported with the same signature but not declared. */
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>

const char* const kes_user_functions[] = {"UPPERIT", "FAILIT", "DESCRIBE", "FILLIT", 0};

int32_t HIDDEN(void* document, char* text, uint32_t size) {
  (void)document;
  snprintf(text, size, "called");
  return 1;
}

int32_t UPPERIT(void* document, char* text, uint32_t size) {
  (void)document;
  for (uint32_t i = 0; i < size && text[i]; ++i) text[i] = (char)toupper((unsigned char)text[i]);
  return 1;
}

int32_t FAILIT(void* document, char* text, uint32_t size) {
  (void)document;
  (void)text;
  (void)size;
  return 0;
}

/* The buffer's size and whether a document came with the call. */
int32_t DESCRIBE(void* document, char* text, uint32_t size) {
  snprintf(text, size, "%u %s", (unsigned)size, document ? "doc" : "none");
  return 1;
}

/* Fills the whole buffer without a terminator. */
int32_t FILLIT(void* document, char* text, uint32_t size) {
  (void)document;
  for (uint32_t i = 0; i < size; ++i) text[i] = 'z';
  return 1;
}
