#pragma once
// An engine call in a test whose result is checked where a statement does not fit (a loop header).
#include <gtest/gtest.h>

#include "xbase/xberror.h"

inline bool XbOk(XbError err)
{
    EXPECT_EQ(err, XB_OK);
    return err == XB_OK;
}
