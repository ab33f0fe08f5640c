// Built against the model library only; it must not compile.
#include <QWidget>
