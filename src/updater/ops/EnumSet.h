// A set of the values of an enumeration whose values are small ordinals (0, 1, 2, ... up to 31),
// one bit per ordinal.
#pragma once

#include <cstdint>
#include <initializer_list>

template <class E> class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E v : values)
            include(v);
    }

    constexpr bool contains(E v) const { return (FBits & bit(v)) != 0; }
    constexpr bool empty() const { return FBits == 0; }
    constexpr EnumSet& include(E v) {
        FBits |= bit(v);
        return *this;
    }

    friend constexpr bool operator==(EnumSet, EnumSet) = default;

private:
    static constexpr std::uint32_t bit(E v) { return std::uint32_t{1} << static_cast<unsigned>(v); }

    std::uint32_t FBits = 0;
};
