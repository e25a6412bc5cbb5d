// The LumoraValidation server library: class table and exported entry points.
#include "platform/com/server.h"
#include "viewer/platform/validation/file_validation.h"

namespace {

using namespace lumora::validation;

const com::ServerClass kClasses[] = {
    {CLSID_FileValidation, u"FileValidation Class", kFileValidationProgId,
     kFileValidationVersionIndependentProgId, nullptr, u"1.0", &com::createInstance<CFileValidation>},
};

}  // namespace

LUMORA_COM_SERVER(kClasses)
