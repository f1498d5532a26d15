#pragma once
// What a printed form draws on, in device units; the desktop supplies the real devices.

// A loaded bitmap; drawn only through a canvas.
class CHostPicture {
public:
    virtual ~CHostPicture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};
