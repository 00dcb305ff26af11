/*
 * Plain value types that layout and drawing share. A parent hands a Proposal down, the child
 * answers with a Size, and the place it gets is a Rect, with an Alignment deciding how free room
 * is split. Unit points are fractions of a shape's bounds, not lengths, so they become a place
 * only once those bounds are known. The structs hold no references and compare member by member.
 */
#pragma once

#include <limits>
#include <optional>

namespace tirelo {

// Lengths are points (double); origin top-left, y down.
inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// What a parent offers a child, per dimension: nullopt asks for the ideal size, 0 for the
// minimum, infinity for the maximum, a finite value means "fit in this".
struct Proposal {
    std::optional<double> width;
    std::optional<double> height;
    // Exact, with no tolerance: two open parts are equal, infinity equals infinity, and an open
    // part differs from 0.
    friend bool operator==(const Proposal&, const Proposal&) = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;
    friend bool operator==(const Alignment&, const Alignment&) = default;

    // Only declared here, as the type is incomplete until its closing brace and cannot yet be
    // constructed. The definitions below are inline so that every source including the header
    // shares one object.
    static const Alignment topLeading, top, topTrailing, leading, center, trailing, bottomLeading,
        bottom, bottomTrailing;
};

inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading,
                                                 VerticalAlignment::top};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing,
                                                  VerticalAlignment::top};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading,
                                              VerticalAlignment::center};
inline constexpr Alignment Alignment::center{HorizontalAlignment::center,
                                             VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing,
                                               VerticalAlignment::center};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading,
                                                    VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center,
                                             VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing,
                                                     VerticalAlignment::bottom};

// A set of edges for padding.
enum class Edges : unsigned {
    top = 1,
    leading = 2,
    bottom = 4,
    trailing = 8,
    // Each side has its own bit, so a combination is a plain OR: 2 | 8 = 10 here, and `all` is 15.
    horizontal = leading | trailing,
    vertical = top | bottom,
    all = top | leading | bottom | trailing,
};
// True when the two share a bit: contains(horizontal, trailing) is 10 & 8 = 8, true; with top it
// is 10 & 1 = 0, false. A combined `edge` matches as soon as one of its sides is in `set`.
constexpr bool contains(Edges set, Edges edge) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(edge)) != 0;
}

// A point in a shape's bounding box in unit coordinates: (0, 0) top-left, (1, 1) bottom-right.
struct UnitPoint {
    double x = 0.5;
    double y = 0.5;
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
    static const UnitPoint top, bottom, leading, trailing, center;
};
inline constexpr UnitPoint UnitPoint::top{0.5, 0};
// With y down, the bottom edge is at 1: in bounds 120 by 40 this is (60, 40) from their top-left
// corner.
inline constexpr UnitPoint UnitPoint::bottom{0.5, 1};
inline constexpr UnitPoint UnitPoint::leading{0, 0.5};
inline constexpr UnitPoint UnitPoint::trailing{1, 0.5};
inline constexpr UnitPoint UnitPoint::center{0.5, 0.5};

} // namespace tirelo
