#pragma once
// GLM <-> Bullet conversions shared by the physics sources.
#include <LinearMath/btTransform.h>

#include "platform/physics/world.h"

namespace ts {

inline btVector3 toBt(glm::vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
// A zero quaternion (what `glm::quat{}` gives) is never a rotation; it would poison Bullet with NaNs.
inline btQuaternion toBt(glm::quat q) {
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(n > 1e-12f)) return btQuaternion::getIdentity();
    return btQuaternion(q.x, q.y, q.z, q.w).normalized();
}
inline btTransform toBt(const Pose& p) {
    return btTransform(toBt(p.rotation), toBt(p.position));
}
inline glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
inline Pose toPose(const btTransform& t) {
    return Pose{toGlm(t.getOrigin()), toGlm(t.getRotation())};
}

}  // namespace ts
