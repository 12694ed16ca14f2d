/*
 * Prints a variant by switching on its stored type and writing a tag ahead of the value, so equal
 * numbers held in different types can be told apart in a failure message. Text is handed on to the
 * quoting printers of ZPrinters.h.
 */
#pragma once
// How failing comparisons print variants: the type, then the value ("int32 7", "text \"Hall\"",
// "binary 12 bytes"). Force-included with ZPrinters.h into every test program that links the io layer
// (tests/CMakeLists.txt).
#include "library/core/containers/ZBuffer.h"
#include "library/io/xml/ZVariant.h"
#include "tests/support/ZPrinters.h"

#include <limits>
#include <ostream>

inline void PrintTo(const ZVariant& value, std::ostream* os)
{
    switch (value.GetType())
    {
    case ZVariant::kInt64:
        *os << "int64 " << value.ToInt64();
        return;
    case ZVariant::kInt32:
        *os << "int32 " << value.ToInt32();
        return;
    case ZVariant::kInt16:
        *os << "int16 " << value.ToInt16();
        return;
    // Read as int32 because an int8_t would stream as a character: 65 would print as A.
    case ZVariant::kInt8:
        *os << "int8 " << value.ToInt32();
        return;
    case ZVariant::kFloat:
    {
        // Nine digits tell any two floats apart, where the default six would not. The stream is
        // the caller's, so its precision is put back.
        const auto precision = os->precision(std::numeric_limits<float>::max_digits10);
        *os << "float " << value.ToFloat();
        os->precision(precision);
        return;
    }
    case ZVariant::kDouble:
    {
        const auto precision = os->precision(std::numeric_limits<double>::max_digits10);
        *os << "double " << value.ToDouble();
        os->precision(precision);
        return;
    }
    case ZVariant::kText:
        *os << "text ";
        PrintTo(value.GetText(), os);
        return;
    // A null buffer prints as 0 bytes.
    case ZVariant::kBinary:
        *os << "binary " << (value.GetBuffer() != nullptr ? value.GetBuffer()->GetSize() : 0) << " bytes"
            << (value.IsCompressed() ? ", compressed" : "");
        return;
    default:
        *os << "variant of type " << value.GetType();
    }
}
