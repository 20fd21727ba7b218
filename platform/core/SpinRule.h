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
    // The text read as a whole number, or the minimum when it is not one.
    qint32 valueOf(const QString& text) const;
    // Whether a typed character is taken: digits, "+", "-" and the decimal separator.
    static bool acceptsTyped(QChar c);
};

}  // namespace platform
