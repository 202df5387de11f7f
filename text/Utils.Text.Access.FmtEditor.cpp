/*
 * Creates the rich-text container first, because the accessor is built over it.
 */
#include "text/Utils.Text.Access.FmtEditor.h"

#include "text/Utils.RTF.Std.h"

TFmtEdit::TFmtEdit()
    : FIntED(CreateRTFEditor()), FED(TTextAccessor::CreateAccessor(EditorHandle(FIntED.get()), true, false)) {}

TFmtEdit::~TFmtEdit() = default;
