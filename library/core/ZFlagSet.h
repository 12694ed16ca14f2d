#pragma once
// Bit operations for the scoped enums that name sets of flags. An enum takes them by specialising ZFlagSet:
//   template <> struct ZFlagSet<ZTextFlags> : std::true_type {};
// Other enums keep the strict scoped-enum rules.

#include <type_traits>

template <class E>
struct ZFlagSet : std::false_type
{
};

template <class E>
concept ZFlagSetEnum = std::is_enum_v<E> && ZFlagSet<E>::value;

template <ZFlagSetEnum E>
constexpr E operator|(E a, E b)
{
    using U = std::underlying_type_t<E>;
    return E(U(U(a) | U(b)));
}

template <ZFlagSetEnum E>
constexpr E operator&(E a, E b)
{
    using U = std::underlying_type_t<E>;
    return E(U(U(a) & U(b)));
}

template <ZFlagSetEnum E>
constexpr E operator~(E a)
{
    using U = std::underlying_type_t<E>;
    return E(U(~U(a)));
}

template <ZFlagSetEnum E>
constexpr E& operator|=(E& a, E b)
{
    return a = a | b;
}

template <ZFlagSetEnum E>
constexpr E& operator&=(E& a, E b)
{
    return a = a & b;
}

// Whether any flag of mask is set.
template <ZFlagSetEnum E>
constexpr bool HasAnyFlag(E set, E mask)
{
    using U = std::underlying_type_t<E>;
    return (U(set) & U(mask)) != 0;
}

// Whether every flag of mask is set.
template <ZFlagSetEnum E>
constexpr bool HasAllFlags(E set, E mask)
{
    return (set & mask) == mask;
}
