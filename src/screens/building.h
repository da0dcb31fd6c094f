// The building view's camera rule: plain engine code, no routine of its own, also run by the
// elevator's update.
#pragma once

// The camera follows the own figure's floor, or the cabin in whole speed steps while it rides.
void bld_camera_follow();
