# The libraries each fuzz target links (KES_FUZZ_LIBS_<target>): a fuzz
# build compiles only these. A target not named here links every library.
set(KES_FUZZ_LIBS_fuzz_index_reader kes_data_files kes_expr kes_platform)
set(KES_FUZZ_LIBS_fuzz_memo_reader kes_data_files kes_expr kes_platform)
set(KES_FUZZ_LIBS_fuzz_library kes_reportfile kes_platform)
