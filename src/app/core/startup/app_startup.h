#pragma once

#include <QCoroTask>

#include <functional>

// The start steps of the application, each begun when the one before has
// completed:
//  1. the Qt application must exist;
//  2. platform flags, key-value store with its adapters, package and build
//     info, together;
//  3. on the desktop: window manager initialised, then the window restored;
//  4. on the desktop: window manager again, minimum size 480 x 790, restore
//     again, all started at once;
//  5. animation runtime and logger, with the operations of step 4;
//  6. the saved faceplate tabs;
//  7. the observer that logs every state holder;
//  8. showRoot, which hands over the root component.
// A failure in steps 1 to 6 ends start-up there: the exception reaches the
// caller and showRoot never runs.
class AppStartup {
public:
    static QCoro::Task<> run(std::function<void()> showRoot);
};
