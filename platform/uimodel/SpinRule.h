#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// The number rules of a spin box. The bounds are plain values: setting one never clamps.
struct SpinRule {
    qint32 minimum = 0;
    qint32 maximum = 100;

    // Unchanged when minimum = maximum; otherwise the minimum when below it, else the maximum
    // when above it (the minimum is tested first, so crossed bounds give the maximum).
    qint32 clamp(qint32 value) const;
    // The value one step (+1 or -1) away, clamped as a set value is. The step is taken in 64 bits
    // and the result kept within 32 bits, so stepping past a limit of the type stops at it.
    qint32 step(qint32 value, int delta) const;
    // The text read as a whole number, or the minimum when it is not one.
    qint32 valueOf(const QString& text) const;
    // Whether a typed character is taken: digits, "+", "-" and the decimal separator.
    static bool acceptsTyped(QChar c);
};

}  // namespace platform
