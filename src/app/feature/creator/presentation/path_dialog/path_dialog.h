#pragma once

#include <QWidget>

class CreatorBloc;

// Opens the path dialog of `column` over context's window, modal; while one
// is open no other opens.
void openPathDialog(QWidget *context, CreatorBloc &bloc, int column);
