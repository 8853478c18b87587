#pragma once

class PlatformServices;
class QMainWindow;

// Registers the native side of every platform service, in the fixed order.
void registerGeneratedPlugins(PlatformServices &registry, QMainWindow *window);
