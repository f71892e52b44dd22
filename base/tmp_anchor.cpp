namespace base_tools { int tmp_anchor() { return 1; } }
