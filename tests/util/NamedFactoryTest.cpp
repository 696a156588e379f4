// Makers by name: lookups in any case, the unknown-name error, replacement on a second
// registration and makers that themselves make objects by name.
#include "util/NamedFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ErrorOf.h"

namespace quarnel {
namespace {

using test::ErrorOf;

// Base type the factory returns; Name shows which maker ran and Size carries a maker argument
// through to the object.
class TShape {
  public:
    explicit TShape(std::string name, int size = 0) : Name(std::move(name)), Size(size) {}
    virtual ~TShape() = default;
    std::string Name;
    int Size;
};

// Inherits the base constructors, so the test can check with dynamic_cast that a maker's own
// concrete type survives being returned as a TShape pointer.
class TCircle : public TShape {
  public:
    using TShape::TShape;
};

TEST(NamedFactoryTest, MakesByNameInAnyCaseAndRaisesForUnknownNames) {
    std::vector<std::string> reported;
    // The callback gets the error text as well as the thrown error, so each unknown case clears
    // reported first and then expects exactly one entry, equal to the thrown message.
    TNamedFactory<TShape> shapes([&](const std::string& text) { reported.push_back(text); });
    shapes.Register("USquare.TSquare", [] { return std::make_unique<TShape>("square"); });
    shapes.Register("UCircle.TCircle", [] { return std::make_unique<TCircle>("circle"); });

    // Lookups ignore letter case and nothing else: a missing letter ("TSquar"), a trailing blank
    // and the empty name are all unknown.
    const struct {
        const char* asked;
        const char* made;  // nullptr: unknown
    } cases[] = {
        {"USquare.TSquare", "square"}, {"usquare.tsquare", "square"}, {"UCIRCLE.TCIRCLE", "circle"},
        {"USquare.TSquar", nullptr},   {"USquare.TSquare ", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(shapes.Contains(c.asked), c.made != nullptr);
        if (c.made) {
            EXPECT_EQ(shapes.Make(c.asked)->Name, c.made);
        } else {
            reported.clear();
            // The message repeats the name as asked, not as registered.
            const std::string expected = std::string("Can not find class type: ") + c.asked;
            EXPECT_EQ(ErrorOf([&] { shapes.Make(c.asked); }), expected);
            EXPECT_EQ(reported, std::vector<std::string>{expected});
        }
    }
    // Make hands back the TCircle the maker built, not a sliced TShape.
    EXPECT_NE(dynamic_cast<TCircle*>(shapes.Make("UCircle.TCircle").get()), nullptr);
}

TEST(NamedFactoryTest, SecondRegistrationReplacesTheFirstAndUnregisterForgets) {
    TNamedFactory<TShape> shapes;
    shapes.Register("UShape.TShape", [] { return std::make_unique<TShape>("first"); });
    // The same name in other letters replaces the first maker and also the stored spelling, as the
    // Names check below shows.
    shapes.Register("ushape.tshape", [] { return std::make_unique<TShape>("second"); });
    EXPECT_EQ(shapes.Make("UShape.TShape")->Name, "second");
    // One entry, listed as last registered.
    EXPECT_EQ(shapes.Names(), std::vector<std::string>{"ushape.tshape"});

    shapes.Register("UArc.TArc", [] { return std::make_unique<TShape>("arc"); });
    shapes.Register("Ub.Tb", [] { return std::make_unique<TShape>("b"); });
    // Names lists the stored spellings; for these three the expected order is UArc.TArc, Ub.Tb,
    // ushape.tshape.
    EXPECT_EQ(shapes.Names(), (std::vector<std::string>{"UArc.TArc", "Ub.Tb", "ushape.tshape"}));

    // Unregister matches names in any case, like Make and Contains.
    shapes.Unregister("USHAPE.TSHAPE");
    EXPECT_FALSE(shapes.Contains("UShape.TShape"));
    EXPECT_EQ(ErrorOf([&] { shapes.Make("UShape.TShape"); }),
              "Can not find class type: UShape.TShape");
    shapes.Unregister("UNever.TNever");  // unknown: nothing happens
    // Only the two entries registered last remain.
    EXPECT_EQ(shapes.Names().size(), 2u);
}

TEST(NamedFactoryTest, PassesArgumentsAndOwnTextAndLetsMakersMakeByName) {
    // The extra template arguments are the maker's parameter types; the empty first argument gives
    // no report callback, and the second replaces the prefix of the unknown-name message.
    TNamedFactory<TShape, std::string, int> shapes({}, "No shape: ");
    shapes.Register("Box", [](std::string name, int size) {
        return std::make_unique<TShape>(std::move(name), size);
    });
    // "box" finds "Box", and the arguments reach the maker in order.
    auto box = shapes.Make("box", "crate", 7);
    EXPECT_EQ(box->Name, "crate");
    EXPECT_EQ(box->Size, 7);
    EXPECT_EQ(ErrorOf([&] { shapes.Make("Ball", "x", 1); }), "No shape: Ball");

    // A maker that asks the same factory for another object must not wait on itself.
    shapes.Register("Pair", [&shapes](std::string name, int size) {
        // Make is called again while the outer Make is still running; with ("p", 3) the inner
        // maker gives ("p", 3) and the outer one returns ("p+", 6).
        auto inner = shapes.Make("Box", name, size);
        return std::make_unique<TShape>(inner->Name + "+", inner->Size * 2);
    });
    auto pair = shapes.Make("Pair", "p", 3);
    EXPECT_EQ(pair->Name, "p+");
    EXPECT_EQ(pair->Size, 6);
}

TEST(NamedFactoryTest, DynamicUniqueCastKeepsTheObjectWhenItIsNotOfTheType) {
    std::unique_ptr<TShape> square = std::make_unique<TShape>("square");
    // A failed cast returns null and leaves ownership with the source pointer.
    EXPECT_EQ(DynamicUniqueCast<TCircle>(square), nullptr);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->Name, "square");

    std::unique_ptr<TShape> circle = std::make_unique<TCircle>("circle");
    std::unique_ptr<TCircle> typed = DynamicUniqueCast<TCircle>(circle);
    ASSERT_NE(typed, nullptr);
    // A successful cast moves ownership, so the source pointer is left empty.
    EXPECT_EQ(circle, nullptr);
    EXPECT_EQ(typed->Name, "circle");
}

}  // namespace
}  // namespace quarnel
