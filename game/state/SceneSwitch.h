// Loading a scene whose name comes from a control (a button's argument, a designer setting):
// a name that is no scene of the game is logged and refused before anything on screen changes.
#pragma once

#include <functional>
#include <string>

namespace kerb {

class World;

// True when `name` is a plain name (no "/", "\", "..") of a scene file in the content.
bool IsSceneOfGame(const World& world, const std::string& name);

// Starts loading `name` after running `beforeLoad` (a loading panel, a text). A name that is
// no scene logs an error naming `who` and does nothing else, so no loading panel is left up; a
// scene file that fails to load is logged too and `onFailure` takes back what `beforeLoad` showed.
// True when the load is under way.
bool LoadSceneFromControl(World& world, const std::string& name, const char* who,
                          const std::function<void()>& beforeLoad = {},
                          const std::function<void()>& onFailure = {});

}  // namespace kerb
