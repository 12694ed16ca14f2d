#pragma once
// A complex number of two doubles with the scaled division that response computations use.

struct ZComplex
{
    double re = 0.0;
    double im = 0.0;

    // a = a / b without intermediate overflow (Smith's scaling). Throws "Complex division by zero." when b is
    // zero or not a number; a is then unchanged.
    static void Divide(ZComplex& a, const ZComplex& b);

    friend ZComplex operator*(const ZComplex& a, const ZComplex& b)
    {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    friend ZComplex operator+(const ZComplex& a, const ZComplex& b) { return {a.re + b.re, a.im + b.im}; }
    friend ZComplex operator-(const ZComplex& a, const ZComplex& b) { return {a.re - b.re, a.im - b.im}; }
    double Magnitude() const;
};
