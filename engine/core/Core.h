// Everything a component needs from the engine core, in one include.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/base/Log.h"
#include "engine/base/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/core/Singleton.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
