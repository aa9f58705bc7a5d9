#!/bin/sh
# A logic layer's include root reaches its own headers, and not those of the window layer above
# it (the one in its ui/ subfolder, where it has one): an include that points up fails to
# compile, not only to link. The command line's layer reaches neither of the two that read it.
# Usage: check_layer_roots.sh CXX BUILD_DIR SOURCE_DIR
set -u
cxx=$1 build=$2 source=$3
status=0
probe=$(mktemp --suffix=.cpp)
trap 'rm -f "$probe"' EXIT
# layer:folder:the folder of a layer above it
for triple in zl_hostinfo:hostinfo:hostinfo/ui zl_linktest:linktest:linktest/ui \
    zl_settings:settings:app/ui zl_history_view:history/view:history/ui \
    zl_cli:cli:app/ui zl_cli:cli:report zl_watch:watch:watch/ui; do
  layer=${triple%%:*} rest=${triple#*:}
  folder=${rest%%:*} up_folder=${rest#*:}
  own=$(basename "$(ls "$source/src/$folder"/*.h | head -n 1)")
  if [ ! -e "$build/layers/$layer/$folder/$own" ]; then
    echo "FAIL: $layer's root does not hold its own $folder/$own"; status=1
  fi
  up=$(ls "$source/src/$up_folder"/*.h | head -n 1)
  printf '#include "%s/%s"\n' "$up_folder" "$(basename "$up")" >"$probe"
  if "$cxx" -std=c++20 -fsyntax-only -I"$build/layers/$layer" "$probe" 2>"$probe.err"; then
    echo "FAIL: $layer reaches $up_folder/$(basename "$up")"; status=1
  elif ! grep -q "$up_folder/$(basename "$up"): No such file or directory" "$probe.err"; then
    echo "FAIL: $layer reaches $up_folder/$(basename "$up") (it failed only further on):"
    cat "$probe.err"; status=1
  fi
  rm -f "$probe.err"
done
[ $status -eq 0 ] && echo "every layer reaches its own headers and none above it"
exit $status
