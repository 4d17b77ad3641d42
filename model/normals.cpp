#include "model/model.h"
void vecSub(const Vec3& from, const Vec3& to, Vec3& out) { out = {to.x - from.x, to.y - from.y, to.z - from.z}; }
void vecCross(const Vec3&, const Vec3&, Vec3& out) { out = {0, 0, 0}; }
void vecNormalize(Vec3&) {}
double vecDot(const Vec3&, const Vec3&) { return 0; }
void computeFaceNormals() {}
void computeVertexNormals() {}
