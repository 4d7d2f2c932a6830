/*
 * Checks that an element stays with its widget, dies with it and is not passed on to a new widget
 * at the same address, and that forgetting a subtree leaves the widgets around it alone. The first
 * test depends on the allocator giving out a freed address again and skips itself otherwise.
 */
#include "qt/element_registry.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kerrow::qt {
namespace {

TEST(ElementRegistryTest, AWidgetKeepsItsElementAndAGoneOneLeavesNoHandleBehind) {
  ElementRegistry registry;
  auto first = std::make_unique<QWidget>();
  const platform::Element element = registry.ElementOf(first.get());
  EXPECT_EQ(registry.ElementOf(first.get()), element);
  EXPECT_EQ(registry.WidgetOf(element), first.get());
  const QWidget* address = first.get();
  first.reset();
  EXPECT_EQ(registry.WidgetOf(element), nullptr);
  // A new widget at the freed address is another element, and the old
  // handle never reaches it.
  std::vector<std::unique_ptr<QWidget>> later;
  // The vector keeps each attempt alive, so the next widget has to take a different address, until
  // one lands on the old one or 64 are made.
  for (int i = 0; i < 64 && (later.empty() || later.back().get() != address); ++i) later.push_back(std::make_unique<QWidget>());
  if (later.back().get() != address) GTEST_SKIP() << "the allocator gave the address to no new widget";
  const platform::Element again = registry.ElementOf(later.back().get());
  EXPECT_NE(again, element);
  EXPECT_EQ(registry.WidgetOf(again), later.back().get());
  EXPECT_EQ(registry.WidgetOf(element), nullptr);
  registry.Prune();
  EXPECT_EQ(registry.ElementOf(later.back().get()), again) << "pruning keeps the living";
}

TEST(ElementRegistryTest, AForgottenTreeIsForgottenWholeAndGetsNewElements) {
  ElementRegistry registry;
  QWidget root;
  auto* child = new QWidget(&root);
  auto* grandchild = new QWidget(child);
  QWidget beside;
  const platform::Element r = registry.ElementOf(&root), c = registry.ElementOf(child),
                          g = registry.ElementOf(grandchild), b = registry.ElementOf(&beside);
  registry.Forget(child);
  EXPECT_EQ(registry.WidgetOf(c), nullptr);
  EXPECT_EQ(registry.WidgetOf(g), nullptr);
  EXPECT_EQ(registry.WidgetOf(r), &root);
  EXPECT_EQ(registry.WidgetOf(b), &beside);
  // The child itself still lives, so it is numbered afresh: root, child, grandchild and neighbour
  // got 1 to 4, and this call gives 5.
  const platform::Element c2 = registry.ElementOf(child);
  EXPECT_NE(c2, c);
  EXPECT_EQ(registry.WidgetOf(c2), child);
}

}  // namespace
}  // namespace kerrow::qt
