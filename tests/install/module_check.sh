# Sourced by the install checks: the chart module of an installed tree, where its program looks
# for it. Needs a Fail function that records a failure and goes on.

# CheckChartModule PREFIX MODULE_DIR MODULE_DIR_FROM_BINDIR
#   The module installed in PREFIX/MODULE_DIR, found from PREFIX/bin by the relative path the
#   program carries, loadable with every symbol resolved, and exporting its entry point alone.
CheckChartModule() {
  local prefix=$1 module_dir=$2 module_from_bin=$3
  local module=$prefix/$module_dir/zephlink-history.so
  if [[ ! -f $module ]]; then
    Fail "$module_dir/zephlink-history.so missing"
    return
  fi
  [[ $(realpath -e "$prefix/bin/$module_from_bin/zephlink-history.so" 2>/dev/null) == \
     $(realpath "$module") ]] || Fail "bin/$module_from_bin/zephlink-history.so is not the module"
  grep -qaF "$module_from_bin" "$prefix/bin/zephlink" ||
    Fail "the program does not look in $module_from_bin"
  local undefined exported
  undefined=$(ldd -r "$module" 2>&1 | grep -E 'not found|undefined symbol' || true)
  [[ -z $undefined ]] || Fail "the module does not load: $undefined"
  exported=$(nm -D --defined-only "$module" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
  [[ $exported == "ZlCreateHistoryWindowV3 ZlHistoryModuleBuildId " ]] ||
    Fail "the module exports: $exported"
}

# CheckStartsWithoutDisplay PROGRAM VERSION: the installed program answers --version in a
# terminal without a display, with the version it was built as.
CheckStartsWithoutDisplay() {
  local version
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" --version) ||
    Fail "$1 --version failed"
  [[ $version == "Zephlink $2" ]] || Fail "$1 --version says '$version', not 'Zephlink $2'"
}
