// ObjectFactory: makes an empty page object of a record's type code, the way the
// readers of layer records and a container copying its children need one.
#pragma once

#include "content/ObjectBase.h"

namespace Zent {

// A new object of type (1 stroke, 2 text box, 3 image, 4 container), constructed
// with its plain Construct(). The caller owns it. Null on failure: another type
// code logs "[ObjectFactory] : type is invalid" and records E_INVALID_ARG (7); an
// allocation that fails records E_OUT_OF_MEMORY (2); an object whose Construct
// fails is deleted (its code stays recorded). Log tag "Model_ObjectContainer".
ObjectBase* ObjectFactory(int type);

}  // namespace Zent
