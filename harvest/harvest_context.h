// What the harvest handlers work with: the windows, the shared state and the
// page source, passed in so tests and benchmarks can run them without a
// window; and what runs between a click and its end.
#pragma once

#include <memory>

#include "harvest/page_request.h"
#include "harvest/pattern_cache.h"
#include "ports/app_state.h"
#include "ports/page_source.h"
#include "ports/toolkit.h"

namespace sfx {

class HarvestRun;

// The initialisers of the members after `pages` let the context be written
// {ui, state, pages} without a missing-initialiser warning.
struct HarvestContext {
  Toolkit& ui;
  AppState& state;
  PageSource& pages;
  // The page pattern as last compiled, from page to page and click to click
  // while the box's text stays the same.
  PatternCache pagePattern{};
  // The harvest 按钮_解析 started, until it has ended.
  std::shared_ptr<HarvestRun> run{};
  // The page 按钮_解析页码 asked for, until it has come.
  std::unique_ptr<PageRequest> endPageRequest{};
};

}  // namespace sfx
