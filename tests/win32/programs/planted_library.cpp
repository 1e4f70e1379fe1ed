// A library that the library-search test plants under a name of its choosing,
// to see whether a load by that bare name finds it.
extern "C" __declspec(dllexport) int kavrin_planted_library() { return 1; }
