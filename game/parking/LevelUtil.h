// Small steps the parking level's components share: showing and hiding screens, writing
// texts, freezing the player's vehicle, finding the manager and the two-digit time format.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"

namespace kerb {

class ParkingManager;

namespace level {

// Sets the object's active flag; an empty reference is skipped.
void Show(const Ref<GameObject>& object, bool on);
// Writes the text; an empty reference is skipped.
void Write(const Ref<UIText>& label, const std::string& text);
// Shows or hides the object that carries the text.
void ShowObjectOf(const Ref<UIText>& label, bool on);
// Makes the rigid body of the object tagged "Player" kinematic, so it stops where it stands.
void FreezePlayer(World& world);
// The ParkingManager of the object tagged "Manager"; null, with `who` in a logged warning,
// if there is none.
ParkingManager* FindManager(World& world, const char* who);
// The manager behind a reference, or null once it has been removed (also during the frame of
// its removal, before the engine frees it).
ParkingManager* Live(const Ref<ParkingManager>& manager);
// The manager a collision item may count on: live, and the level not over (a finished or
// timed-out level takes no more hits).
ParkingManager* CountingManager(const Ref<ParkingManager>& manager);
// One frame of a minutes-and-seconds countdown. While seconds remain they run down with the
// frame (never below 0): Counting. At 0 seconds a minute is taken and the seconds start again at
// 59: NextMinute. With no minute left both stay 0: AtZero (the caller shows "0:00").
enum class CountdownStep { Counting, NextMinute, AtZero };
CountdownStep StepCountdown(float& minutes, float& seconds, float deltaTime);
// The decimal text of a whole number with "0" in front below 10 ("7" -> "07", "12" -> "12").
std::string TwoDigits(int value);
// The object a contact came from: the other body's object (the vehicle's root, whatever child
// collider touched), else the other collider's own object.
GameObject* ContactObject(const Contact& contact);

}  // namespace level
}  // namespace kerb
