// A shared library that is no in-process server: it lacks the server exports.

extern "C" __attribute__((visibility("default"))) int QvTestNotAServer() { return 42; }
