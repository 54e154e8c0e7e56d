// The option tree's images: an item's image index is its whole option state.
#pragma once

enum OptionImage : int {
    CheckOff = 0,
    CheckOn = 1,
    RadioOff = 2,
    RadioOn = 3,
    CheckOffDisabled = 4,
    CheckOnDisabled = 5,
    RadioOffDisabled = 6,
    RadioOnDisabled = 7,
    FramedSquare = 8,
    GroupImage = 9,
    EmptyImage1 = 10,
    EmptyImage2 = 11,
    CheckMarked = 12,
};
