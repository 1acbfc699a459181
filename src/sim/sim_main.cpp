// (placeholder)
#include <cstdio>
int main() { std::fprintf(stderr, "hfpanel-sim: not built yet\n"); return 1; }
