/*
 * Gives the default entry rule: an owner with nonzero m_inWind.
 */
#include "windows/handler.h"

#include "windows/datawin.h"

bool CWinHandler::CanEnter() { return m_owner && m_owner->m_inWind != 0; }
