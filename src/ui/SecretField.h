#pragma once

class QLineEdit;

namespace SecretField {

// Empties a field that holds a secret: its text is overwritten where the field and its copies
// share it, and the field's undo steps (which hold every character typed) go with it.
void wipe(QLineEdit *field);

} // namespace SecretField
