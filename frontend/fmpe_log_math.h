#pragma once

// Log-domain arithmetic of the fMPE stage, in double precision; −1e10 stands for the
// log of zero.
namespace Fmpe {

class LOGMath {
public:
    static constexpr double kLogZero = -1.0e10;
    static constexpr double kLogZeroFloor = -9.0e9;       // below this a result is log zero
    static constexpr double kMinLogExp = -23.025850929940457;  // ln(1e-10): smaller terms vanish
    static constexpr double kMinValue = 2.45e-308;        // at or below: log zero

    /// a + b, or log zero when below −9e9.
    static double Add(double a, double b);
    /// a − b, or log zero when below −9e9.
    static double Sub(double a, double b);
    /// ln x, or log zero when x ≤ 2.45e-308.
    static double Log(double x);
    /// e^x, or 0 when x ≤ −708.3.
    static double Exp(double x);
    /// ln(e^a + e^b).
    static double LogAdd(double a, double b);
    /// ln(e^a − e^b), log zero when the difference vanishes.
    static double LogSub(double a, double b);
};

}  // namespace Fmpe
