#pragma once

#include <QByteArrayView>

// Whether `text` (UTF-8, usually the head of a file) holds a credential in one of the forms
// the common tools write it, so that a copy under any name is as private as the original:
// - tokens whose prefix names them: GitHub (ghp_, gho_, ghu_, ghs_, ghr_, github_pat_),
//   GitLab (glpat-), Slack (xoxb-, xoxp- …), OpenAI-style (sk-), Stripe (sk_live_ …), Google
//   API keys (AIza), npm (npm_), PyPI (pypi-), Vault (hvs.), Hugging Face (hf_), Docker
//   Hub (dckr_pat_);
// - an AWS access key id together with a secret access key;
// - assignments of a secret in the forms of the tools' own files: aws_secret_access_key,
//   npm's "//registry/:_authToken=", yarn's npmAuthToken, oauth_token (gh, hub),
//   access/refresh tokens and client secrets (also as JSON keys, as rclone and gcloud
//   write them), docker's "auth", kubectl's client-key-data and bearer tokens;
//   password, pass, secret and token keys inside an INI or TOML section (.my.cnf's
//   [client], rclone.conf, .pypirc, cargo's credentials.toml); environment variables
//   named *_PASSWORD, *_SECRET, *_TOKEN, *_API_KEY;
// - netrc records with a password, a URL carrying user:password@, an Authorization header
//   with a token, a .pgpass line.
// A word that only names a secret ("password", "aws_access_key_id" in prose), a
// placeholder ("<your key>", "${TOKEN}", "example", "changeme") and code that passes a
// secret along (`password = form.password`, `token = get_token()`) are not credentials.
// Pure; any thread; O(size of text).
bool holdsCredentials(QByteArrayView text);
