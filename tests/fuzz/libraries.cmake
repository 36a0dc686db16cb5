# The libraries each fuzz target links (KES_FUZZ_LIBS_<target>), from its
# include lines; the layers below them come with them. Every fuzz target is
# listed here. These libraries are built with the fuzzer's coverage
# instrumentation.
set(KES_FUZZ_LIBS_fuzz_index_reader kes_data_files kes_expr kes_platform)
set(KES_FUZZ_LIBS_fuzz_memo_reader kes_data_files kes_expr kes_platform)
set(KES_FUZZ_LIBS_fuzz_chart_body kes_charts kes_model kes_expr kes_platform Qt6::Widgets)
set(KES_FUZZ_LIBS_fuzz_chart_data kes_charts kes_model kes_expr kes_platform Qt6::Widgets)
set(KES_FUZZ_LIBS_fuzz_library kes_reportfile kes_platform)
set(KES_FUZZ_LIBS_fuzz_report_reader kes_reportfile kes_resources kes_platform)
set(KES_FUZZ_LIBS_fuzz_xbase_table kes_data_xbase kes_composite kes_document kes_model kes_platform)
set(KES_FUZZ_LIBS_fuzz_udf_library kes_composite kes_document kes_reportfile kes_expr kes_platform)
set(KES_FUZZ_LIBS_fuzz_criteria_clauses kes_dialogs_calc kes_composite kes_document kes_model kes_expr kes_platform)
set(KES_FUZZ_LIBS_fuzz_compound_file kes_document kes_reportfile kes_platform_ui kes_platform Qt6::Widgets)
set(KES_FUZZ_LIBS_fuzz_report_script kes_app kes_document kes_data_xbase kes_model kes_platform_ui kes_platform Qt6::Widgets)
set(KES_FUZZ_LIBS_fuzz_container_reader kes_data_xbase kes_platform)
set(KES_FUZZ_LIBS_fuzz_xbase_report kes_document kes_data_xbase kes_composite kes_model kes_platform_ui kes_platform Qt6::Widgets)
