#include "frame/frame.h"
int main() { buildScene(); renderFrame(); return 0; }
