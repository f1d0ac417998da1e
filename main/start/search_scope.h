#pragma once

// Which folders of the home folder the Start menu's file search shows.
namespace SearchScope {
// The check behind "--search-scope-test"; prints its findings, true when every case passes.
bool selfTest();
} // namespace SearchScope
