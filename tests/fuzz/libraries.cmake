# The libraries each fuzz target links (KES_FUZZ_LIBS_<target>): a fuzz
# build compiles only these. A target not named here links every library.
# The readers' targets link every library: the expression library they
# use reaches the document (the collation reads the document's wildcard
# characters).
