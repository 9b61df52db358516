#pragma once
// The 3 × 3 double matrix and 3-vectors of the plane transforms. Every formula keeps its
// written order of terms, so results match to the last bit.

namespace quorvane {

struct Vector3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// (s·v.x, s·v.y, s·v.z)
inline void scaleVector(Vector3& destination, const Vector3& v, double s)
{
    destination = {s * v.x, s * v.y, s * v.z};
}

// a + b
inline void addVectors(const Vector3& a, const Vector3& b, Vector3& destination)
{
    destination = {a.x + b.x, a.y + b.y, a.z + b.z};
}

class Matrix3 {
public:
    Matrix3() = default;
    Matrix3(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
            double m21, double m22)
        : m00(m00), m01(m01), m02(m02), m10(m10), m11(m11), m12(m12), m20(m20), m21(m21),
          m22(m22)
    {
    }
    virtual ~Matrix3() = default;
    Matrix3(const Matrix3&) = default;
    Matrix3& operator=(const Matrix3&) = default;

    static Matrix3 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

    double determinant() const
    {
        return m11 * (m00 * m22 - m02 * m20) + m12 * (m01 * m20 - m00 * m21) +
               m10 * (m02 * m21 - m01 * m22);
    }

    // This matrix becomes this · o.
    void multiply(const Matrix3& o)
    {
        const Matrix3 m = *this;
        m00 = m.m00 * o.m00 + m.m01 * o.m10 + m.m02 * o.m20;
        m01 = m.m00 * o.m01 + m.m01 * o.m11 + m.m02 * o.m21;
        m02 = m.m00 * o.m02 + m.m01 * o.m12 + m.m02 * o.m22;
        m10 = m.m10 * o.m00 + m.m11 * o.m10 + m.m12 * o.m20;
        m11 = m.m10 * o.m01 + m.m11 * o.m11 + m.m12 * o.m21;
        m12 = m.m10 * o.m02 + m.m11 * o.m12 + m.m12 * o.m22;
        m20 = m.m20 * o.m00 + m.m21 * o.m10 + m.m22 * o.m20;
        m21 = m.m20 * o.m01 + m.m21 * o.m11 + m.m22 * o.m21;
        m22 = m.m20 * o.m02 + m.m21 * o.m12 + m.m22 * o.m22;
    }

    // Each element of `source` times 1/a, the reciprocal formed first.
    static Matrix3 scaledByReciprocal(const Matrix3& s, double a)
    {
        const double r = 1 / a;
        return {s.m00 * r, s.m01 * r, s.m02 * r, s.m10 * r, s.m11 * r,
                s.m12 * r, s.m20 * r, s.m21 * r, s.m22 * r};
    }

    // The adjugate of `m` scaled by the reciprocal of its determinant. A singular matrix gives
    // infinities or NaNs; the plane transforms are rotations and never singular.
    static Matrix3 inverse(const Matrix3& m)
    {
        const double det = (m.m20 * m.m01 - m.m00 * m.m21) * m.m12 +
                           (m.m02 * m.m21 - m.m01 * m.m22) * m.m10 +
                           m.m11 * (m.m00 * m.m22 - m.m20 * m.m02);
        const Matrix3 adjugate(m.m11 * m.m22 - m.m12 * m.m21, -(m.m01 * m.m22 - m.m02 * m.m21),
                               m.m12 * m.m01 - m.m11 * m.m02, -(m.m10 * m.m22 - m.m12 * m.m20),
                               m.m00 * m.m22 - m.m20 * m.m02, -(m.m12 * m.m00 - m.m10 * m.m02),
                               m.m10 * m.m21 - m.m11 * m.m20, -(m.m00 * m.m21 - m.m20 * m.m01),
                               m.m11 * m.m00 - m.m10 * m.m01);
        return scaledByReciprocal(adjugate, det);
    }

    double m00 = 0, m01 = 0, m02 = 0;
    double m10 = 0, m11 = 0, m12 = 0;
    double m20 = 0, m21 = 0, m22 = 0;
};

} // namespace quorvane
