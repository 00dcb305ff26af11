// VStack and HStack share one algorithm written along a "main" axis (the stack's direction) and
// a "cross" axis. ZStacks and groups outside stacks lay their views out as layers.

#include <algorithm>
#include <cmath>

#include "toolkit/layout_engine.h"

namespace tirelo {

namespace {

struct Axes {
    bool vertical;

    double main(Size s) const { return vertical ? s.height : s.width; }
    double cross(Size s) const { return vertical ? s.width : s.height; }
    std::optional<double> main(Proposal p) const { return vertical ? p.height : p.width; }
    std::optional<double> cross(Proposal p) const { return vertical ? p.width : p.height; }
    Proposal proposal(std::optional<double> mainLength, std::optional<double> crossLength) const {
        return vertical ? Proposal{crossLength, mainLength} : Proposal{mainLength, crossLength};
    }
    Size size(double mainLength, double crossLength) const {
        return vertical ? Size{crossLength, mainLength} : Size{mainLength, crossLength};
    }
    double main(Point p) const { return vertical ? p.y : p.x; }
    double cross(Point p) const { return vertical ? p.x : p.y; }
    Point point(double mainPosition, double crossPosition) const {
        return vertical ? Point{crossPosition, mainPosition} : Point{mainPosition, crossPosition};
    }
    // Where a child sits across the stack: a VStack aligns horizontally, an HStack vertically.
    double crossOffset(double container, double child, Alignment alignment) const {
        return vertical ? alignedOffset(container, child, alignment.horizontal)
                        : alignedOffset(container, child, alignment.vertical);
    }
};

// What the stack decided for one child: its proposal and answer, and how flexible it is.
struct ChildPlan {
    Proposal proposal;
    Size answer;
    double flexibility = 0;
    std::size_t chooses = 0; // the child that chooses at this turn (an index into the plans)
};

struct StackSolution {
    Size size;
    std::vector<ChildPlan> plans; // in source order
};

// How much a child can grow along the main axis: its answer at infinity minus its answer at 0.
// A child that takes all it is given is infinitely flexible (and inf − inf is never computed).
double flexibility(double lo, double hi) {
    if (std::isinf(hi))
        return infinity;
    return hi - lo;
}

// A spacer directly in the stack: it yields its length to the other children.
const SpacerElement* asSpacer(const Element& child) {
    return std::get_if<SpacerElement>(&child.content);
}
bool isSpacer(const Element& child) {
    return asSpacer(child) != nullptr;
}
double spacerMinimum(const Element& spacer) {
    return asSpacer(spacer)->minLength;
}

// Stable sort of the turns by flexibility, spacers after every other child. Stacks hold a
// handful of children, where an insertion sort beats std::stable_sort and needs no buffer.
void sortTurnsByFlexibility(std::vector<ChildPlan>& plans, const std::vector<Element>& children) {
    const auto before = [&](std::size_t a, std::size_t b) {
        if (isSpacer(children[a]) != isSpacer(children[b]))
            return isSpacer(children[b]);
        return plans[a].flexibility < plans[b].flexibility;
    };
    for (std::size_t i = 0; i < plans.size(); ++i)
        plans[i].chooses = i;
    for (std::size_t i = 1; i < plans.size(); ++i) {
        std::size_t turn = plans[i].chooses;
        std::size_t j = i;
        while (j > 0 && before(turn, plans[j - 1].chooses)) {
            plans[j].chooses = plans[j - 1].chooses;
            --j;
        }
        plans[j].chooses = turn;
    }
}

StackSolution solveStack(LayoutEngine& engine, StackElement& stack, Proposal proposal) {
    const Axes axes{stack.axis == StackAxis::vertical};
    std::vector<Element>& children = stack.children;
    const std::size_t n = children.size();

    StackSolution solution;
    if (n == 0)
        return solution;
    std::vector<ChildPlan>& plans = solution.plans;
    plans.resize(n);

    // Pass 1 (done when the element tree was built): empty children are dropped and groups
    // flattened, so `children` are exactly the views that take room.

    // Pass 2: spacing stands between every pair of neighbours, spacers included.
    const double gaps = stack.spacing * static_cast<double>(n - 1);
    const std::optional<double> mainProposal = axes.main(proposal);
    const std::optional<double> crossProposal = axes.cross(proposal);

    if (!mainProposal || std::isinf(*mainProposal)) {
        // Pass 3a: asked for the ideal or the largest size: every child gets the same question.
        for (std::size_t i = 0; i < n; ++i) {
            plans[i].proposal = axes.proposal(mainProposal, crossProposal);
            plans[i].answer = engine.sizeThatFits(children[i], plans[i].proposal);
        }
    } else {
        // Pass 3b: spacers yield. Their minimum lengths are reserved first; the other children
        // share the rest and the spacers get what those leave. Measure how much each other child
        // can grow: its size at 0 and at infinity.
        double remaining = *mainProposal - gaps;
        std::size_t spacers = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (isSpacer(children[i])) {
                remaining -= spacerMinimum(children[i]);
                ++spacers;
                continue;
            }
            double lo =
                axes.main(engine.sizeThatFits(children[i], axes.proposal(0.0, crossProposal)));
            double hi =
                axes.main(engine.sizeThatFits(children[i], axes.proposal(infinity, crossProposal)));
            plans[i].flexibility = flexibility(lo, hi);
        }

        // Pass 4: the least flexible children choose first; ties keep source order. Spacers
        // choose last.
        sortTurnsByFlexibility(plans, children);

        // Pass 5: each other child in turn is offered an equal share of what is left; what it
        // takes is no longer available to the more flexible children after it.
        const std::size_t others = n - spacers;
        for (std::size_t turn = 0; turn < others; ++turn) {
            ChildPlan& plan = plans[plans[turn].chooses];
            double share = std::max(0.0, remaining / static_cast<double>(others - turn));
            plan.proposal = axes.proposal(share, crossProposal);
            plan.answer = engine.sizeThatFits(children[plans[turn].chooses], plan.proposal);
            remaining -= axes.main(plan.answer);
        }

        // Pass 5b: the spacers share what is left equally, each on top of its minimum.
        const double extra =
            spacers > 0 ? std::max(0.0, remaining) / static_cast<double>(spacers) : 0;
        for (std::size_t turn = others; turn < n; ++turn) {
            const std::size_t i = plans[turn].chooses;
            ChildPlan& plan = plans[i];
            plan.proposal = axes.proposal(spacerMinimum(children[i]) + extra, crossProposal);
            plan.answer = engine.sizeThatFits(children[i], plan.proposal);
        }
    }

    // Pass 6: the stack is the sum of its children and gaps long (it may exceed the proposal)
    // and as wide as its widest child.
    double mainLength = gaps;
    double crossLength = 0;
    for (const ChildPlan& plan : plans) {
        mainLength += axes.main(plan.answer);
        crossLength = std::max(crossLength, axes.cross(plan.answer));
    }
    solution.size = axes.size(mainLength, crossLength);
    return solution;
}

} // namespace

LayoutKind StackElement::kind() const {
    return axis == StackAxis::vertical ? LayoutKind::vstack : LayoutKind::hstack;
}

Size StackElement::size(LayoutEngine& engine, Proposal proposal) {
    return solveStack(engine, *this, proposal).size;
}

void StackElement::place(LayoutEngine& engine, const Rect& frame, Proposal proposal,
                         LayoutNode& out) {
    // Children go in source order, separated by the spacing, with the proposals they were
    // measured with; across the stack each is aligned within the stack's width (or height).
    const Axes axes{axis == StackAxis::vertical};
    const StackSolution solution = solveStack(engine, *this, proposal);
    const Point corner{frame.x, frame.y};
    const double crossLength = axes.cross(Size{frame.width, frame.height});

    out.children.reserve(children.size());
    double along = axes.main(corner);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ChildPlan& plan = solution.plans[i];
        const double across =
            axes.cross(corner) + axes.crossOffset(crossLength, axes.cross(plan.answer), alignment);
        out.children.push_back(engine.place(children[i], axes.point(along, across), plan.proposal));
        along += axes.main(plan.answer) + spacing;
    }
}

Size LayersElement::size(LayoutEngine& engine, Proposal proposal) {
    // Aligned on one point, the layers' union is as wide as the widest and as tall as the tallest.
    Size size;
    for (Element& layer : layers) {
        Size answer = engine.sizeThatFits(layer, proposal);
        size.width = std::max(size.width, answer.width);
        size.height = std::max(size.height, answer.height);
    }
    return size;
}

void LayersElement::place(LayoutEngine& engine, const Rect& frame, Proposal proposal,
                          LayoutNode& out) {
    out.children.reserve(layers.size());
    for (Element& layer : layers) {
        Size answer = engine.sizeThatFits(layer, proposal);
        Point origin{frame.x + alignedOffset(frame.width, answer.width, alignment.horizontal),
                     frame.y + alignedOffset(frame.height, answer.height, alignment.vertical)};
        out.children.push_back(engine.place(layer, origin, proposal));
    }
}

} // namespace tirelo
