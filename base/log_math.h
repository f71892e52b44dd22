#pragma once

namespace base_tools {

/// Arithmetic on natural-log-domain values (log probabilities). LOGZERO stands for
/// ln 0; every function returns it for a zero probability. Stateless; any thread.
/// Float forms compute in double precision and return float.
class LogMath {
public:
    static constexpr double PI = 3.141592653589793;
    static constexpr double TPI = 6.283185307179586;  // 2 pi
    static constexpr double LOGZERO = -1.0e10;         // ln 0
    static constexpr double LOGSMALL = -9.0e9;         // results below it become LOGZERO
    static constexpr double LOGNULL = -2.0e10;
    static constexpr double MINEARG = -708.3;          // Exp at or below it is 0
    static constexpr double MINLARG = 2.45e-308;       // Log at or below it is LOGZERO
    static constexpr double MINFWDP = 10.0;
    static constexpr double MINMIX = -11.5129254649702;        // ln 1e-5
    static constexpr double MINLOGEXP = -23.025850929940457;   // ln 1e-10; smaller gaps are neglected
    static constexpr double LSMALL = -5.0e9;

    /// a + b, or LOGZERO when that is below LOGSMALL.
    static double Add(double a, double b);
    static float Add(float a, float b);
    /// a - b, or LOGZERO when that is below LOGSMALL.
    static double Sub(double a, double b);
    static float Sub(float a, float b);
    /// ln x; LOGZERO for x <= MINLARG. A negative x is an error: logged, LOGZERO.
    static double Log(double x);
    static float Log(float x);
    /// e^x; 0 for x <= MINEARG.
    static double Exp(double x);
    static float Exp(float x);
    /// ln(e^a + e^b).
    static double LogAdd(double a, double b);
    static float LogAdd(float a, float b);
    /// ln(e^a - e^b), for a >= b. b > a is an error: logged, LOGZERO.
    static double LogSub(double a, double b);
    static float LogSub(float a, float b);
};

}  // namespace base_tools
