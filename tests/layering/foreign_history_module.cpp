// A chart module as another build tree would make it: the same entry point, another tree's id.
// Never asked for a window: the program must turn it away first.
extern "C" __attribute__((visibility("default"))) void* ZlCreateHistoryWindowV3(const void*,
                                                                                void*, void*) {
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) const char* ZlHistoryModuleBuildId() {
  return "another-tree";
}
