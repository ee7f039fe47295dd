#!/bin/sh
# Starts Vorlina in its own folder, which is also its working folder, so that the
# shared settings file ../loravo05.ini is /opt/loravo/loravo05.ini.
# The files it writes there stay writable for the whole group.
umask 002
cd /opt/loravo/vorlina || exit 1
exec /opt/loravo/vorlina/vorlina "$@"
