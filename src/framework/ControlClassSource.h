// Where the framework gets an ActiveX control's class. By default a control
// is created from its registered class; the application may name a source
// that hands out a class factory of its own for some class identifiers (a
// control that ships beside the executable and is registered nowhere). The
// source's factory comes first; when it gives none, or its instance cannot
// be made, the registered class is used.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "base/ComPtr.h"

// Null, or the factory to use for `clsid`. Called on the thread that
// creates the control.
using ControlClassSource = ComPtr<IClassFactory> (*)(const CLSID& clsid);

// Names the source for every control created afterwards (null: none).
void AfxSetControlClassSource(ControlClassSource source) noexcept;

// The source's factory for `clsid`, or null.
ComPtr<IClassFactory> AfxGetControlClass(const CLSID& clsid);

// Creates `clsid`'s object: from `factory` when one is given and it makes
// the object, else from the registered in-process class.
HRESULT AfxCreateControlObject(const CLSID& clsid, IClassFactory* factory, ComPtr<IUnknown>& object);

// The same with the source's factory for `clsid`.
HRESULT AfxCreateControlObject(const CLSID& clsid, ComPtr<IUnknown>& object);
