#pragma once

namespace kestrix {

// Shows the wait pointer over the whole application (on) or takes it away (off). The pointer
// is a lasting override, so every "on" needs its "off": use BusyCursor, which never forgets it.
void SetBusyCursor(bool on);
// Whether the wait pointer is shown now.
bool isBusyCursor();

// Wait pointer for one scope: on at construction, off when the scope ends on any path (return,
// exception) unless it was already on before, so nested guards leave the outer one in charge.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Ends the wait pointer before the scope does (before a message box, for instance).
    void release();

private:
    bool owner_;
};

}  // namespace kestrix
