/*
 * Makes a behaviour from the name a template gives, through one constant table that pairs each
 * name with a factory. MakeReferenceBehaviour scans the table and calls the matching factory,
 * while ReferenceBehaviourNames lists the same table, so a row added there is both made and
 * listed.
 */
#include "reference/behaviours.h"

#include "reference/canvas_dimension_controller.h"
#include "reference/errata_on_off.h"

namespace kerrow {

namespace {

// The factories share one signature and leave unnamed what their class does not need, so the
// lookup can call any row alike. The dispatch comes by reference, so only a row that keeps it
// moves it out.
struct Maker {
  std::string_view name;
  std::unique_ptr<Behaviour> (*make)(platform::Element, platform::WindowLayer&, LanguageResolver&,
                                     const platform::FrameInput&, CircleLoader::Dispatch&);
};

constexpr Maker kMakers[] = {
    {"ErrataOnOff",
     [](platform::Element e, platform::WindowLayer& w, LanguageResolver& lr, const platform::FrameInput&,
        CircleLoader::Dispatch&) -> std::unique_ptr<Behaviour> { return std::make_unique<ErrataOnOff>(e, w, lr); }},
    {"MenuButtons",
     [](platform::Element e, platform::WindowLayer& w, LanguageResolver&, const platform::FrameInput&,
        CircleLoader::Dispatch&) -> std::unique_ptr<Behaviour> { return std::make_unique<MenuButtons>(e, w); }},
    {"ErrataButtons",
     [](platform::Element e, platform::WindowLayer& w, LanguageResolver&, const platform::FrameInput&,
        CircleLoader::Dispatch&) -> std::unique_ptr<Behaviour> { return std::make_unique<ErrataButtons>(e, w); }},
    {"CircleLoader",
     [](platform::Element e, platform::WindowLayer& w, LanguageResolver&, const platform::FrameInput& input,
        CircleLoader::Dispatch& dispatch) -> std::unique_ptr<Behaviour> {
       // This empties the caller's by-value parameter, which nothing reads afterwards: one call
       // runs one factory at most.
       return std::make_unique<CircleLoader>(e, w, input, std::move(dispatch));
     }},
    {"MenuBar",
     [](platform::Element e, platform::WindowLayer&, LanguageResolver&, const platform::FrameInput&,
        CircleLoader::Dispatch&) { return std::make_unique<Behaviour>("MenuBar", e); }},
    {"CanvasDimensionController",
     [](platform::Element e, platform::WindowLayer& w, LanguageResolver&, const platform::FrameInput&,
        CircleLoader::Dispatch&) -> std::unique_ptr<Behaviour> {
       return std::make_unique<CanvasDimensionController>(e, w);
     }},
};

}  // namespace

std::unique_ptr<Behaviour> MakeReferenceBehaviour(const std::string& name, platform::Element element,
                                                  platform::WindowLayer& windows, LanguageResolver& lr,
                                                  const platform::FrameInput& input, CircleLoader::Dispatch dispatch) {
  for (const Maker& maker : kMakers) {
    if (maker.name == name) return maker.make(element, windows, lr, input, dispatch);
  }
  // Names match exactly, case included. App::AttachBehaviours takes null as the sign to make a
  // plain Behaviour under that name.
  return nullptr;
}

std::vector<std::string> ReferenceBehaviourNames() {
  std::vector<std::string> names;
  for (const Maker& maker : kMakers) names.emplace_back(maker.name);
  return names;
}

}  // namespace kerrow
