#pragma once

// The program as a whole.
class Program {
public:
    // Ends the program at once: every window is closed and the event loop left, nothing asked.
    static void End();
};
