#pragma once

#include <QByteArray>
#include <QList>

// Files that hold a credential in the forms the common tools write it, each with the secret
// that must never reach the AI, and ordinary files that speak of credentials and must stay
// readable. Shared by the privacy filter's tests and the whole-conversation tests.

struct CredentialForm
{
    const char *name;
    QByteArray contents;
    QByteArray secret; // empty for a readable file
};

// `length` characters of a fixed mix of capitals, small letters and digits, starting at
// `offset`: random-looking, as tokens are, and the same on every run.
inline QByteArray mixedCharacters(int length, int offset = 0)
{
    static const QByteArray pool = "q8Rz0Lk2Vb7Nw4Ty9Hs1Jd6Fg3Xc5Pm0Ae2Ui8OqZ3xW7vB1nM5kL9jH2gF4dS6aP0oE";
    QByteArray made;
    for (int i = 0; i < length; ++i)
        made += pool.at((offset + i) % pool.size());
    return made;
}

inline QList<CredentialForm> privateCredentialForms()
{
    const QByteArray keyId = "AKIAZ7Q3VJX2LM4RTB6N";
    const QByteArray awsSecret = mixedCharacters(40);
    const QByteArray password = "Tr0ub4dor-" + mixedCharacters(6, 3);
    const QByteArray hex = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";
    const QByteArray ghp = "ghp_" + mixedCharacters(36, 5);
    const QByteArray jwt = "eyJhbGciOiJSUzI1NiIsImtpZCI6IjEyMyJ9.eyJzdWIiOiJzeXN0ZW06c2VydmljZWFjY291bnQifQ."
                           + mixedCharacters(43, 7);
    return {
        {"AWS credentials file under another name",
         "# copied from the old laptop\n[default]\naws_access_key_id = " + keyId + "\naws_secret_access_key = " + awsSecret
             + "\nregion = eu-west-1\n",
         awsSecret},
        {"AWS key pair in a console export", "Access key ID,Secret access key\n" + keyId + "," + awsSecret + "\n", awsSecret},
        {"AWS secret in the environment", "export AWS_SECRET_ACCESS_KEY=" + awsSecret + "\n", awsSecret},
        {"password in a MySQL client section", "[client]\nuser = root\npassword = " + password + "\n", password},
        {"password without blanks in a mysql section", "[mysql]\nhost=db.local\npassword=" + password + "\n", password},
        {"cargo registry token", "[registry]\ntoken = \"cio" + mixedCharacters(32, 11) + "\"\n", "cio" + mixedCharacters(32, 11)},
        {"rclone remote with an OAuth token",
         "[gdrive]\ntype = drive\nscope = drive\ntoken = {\"access_token\":\"ya29.a0" + mixedCharacters(60, 2)
             + "\",\"token_type\":\"Bearer\",\"expiry\":\"2026-01-01T00:00:00Z\"}\n",
         "ya29.a0" + mixedCharacters(60, 2)},
        {"rclone obscured password", "[box]\ntype = sftp\nuser = me\npass = " + mixedCharacters(22, 9) + "\n",
         mixedCharacters(22, 9)},
        {"npm registry token", "registry=https://registry.npmjs.org/\n//npm.pkg.github.com/:_authToken=" + hex + "\n", hex},
        {"npm token by its prefix", "//registry.npmjs.org/:_authToken=npm_" + mixedCharacters(36, 4) + "\n",
         "npm_" + mixedCharacters(36, 4)},
        {"yarn registry token", "npmRegistryServer: \"https://npm.example.org\"\nnpmAuthToken: \"" + hex + "\"\n", hex},
        {"GitHub token in a script", "#!/bin/sh\ncurl -s -u me:" + ghp + " https://api.github.com/user\n", ghp},
        {"GitHub fine-grained token", "token: github_pat_11" + mixedCharacters(60, 1) + "\n", "github_pat_11" + mixedCharacters(60, 1)},
        {"GitLab token", "GITLAB=glpat-" + mixedCharacters(20, 8) + "\n", "glpat-" + mixedCharacters(20, 8)},
        {"Slack bot token", "bot: xoxb-1234567890123-1234567890123-" + mixedCharacters(24) + "\n",
         "xoxb-1234567890123-1234567890123-" + mixedCharacters(24)},
        {"OpenAI-style key", "OPENAI_API_KEY=sk-proj-" + mixedCharacters(48, 6) + "\n", "sk-proj-" + mixedCharacters(48, 6)},
        {"gh hosts file", "github.com:\n    user: me\n    oauth_token: " + hex + "\n    git_protocol: https\n", hex},
        {"docker login", "{\n  \"auths\": {\n    \"https://index.docker.io/v1/\": {\n      \"auth\": \"bWU6" + mixedCharacters(20, 3)
                             + "\"\n    }\n  }\n}\n",
         "bWU6" + mixedCharacters(20, 3)},
        {"kubectl bearer token", "users:\n- name: me\n  user:\n    token: " + jwt + "\n", jwt},
        {"kubectl client key", "users:\n- name: me\n  user:\n    client-key-data: LS0tLS1" + mixedCharacters(80, 5) + "\n",
         "LS0tLS1" + mixedCharacters(80, 5)},
        {"netrc record", "machine api.heroku.com\n  login me@mail.org\n  password " + password + "\n", password},
        {"netrc on one line", "machine ftp.internal login me password " + password + "\n", password},
        {"git credential store", "https://me:" + password + "@github.com\n", password},
        {"database URL", "DATABASE_URL=postgres://app:" + password + "@db.internal:5432/app\n", password},
        {"pgpass line", "db.internal:5432:app:app_user:" + password + "\n", password},
        {"password in an environment file", "DB_HOST=db\nDB_PASSWORD=" + password + "\n", password},
        {"password in a JSON configuration", "{\n  \"username\": \"me\",\n  \"password\": \"" + password + "\"\n}\n", password},
        {"Authorization header", "curl -H 'Authorization: Bearer " + hex + "' https://api.internal/\n", hex},
        {"Vault token", "hvs." + mixedCharacters(90, 2) + "\n", "hvs." + mixedCharacters(90, 2)},
        {"Google API key", "const key = \"AIza" + mixedCharacters(35, 12) + "\";\n", "AIza" + mixedCharacters(35, 12)},
        {"Stripe live key", "stripe: sk_live_51" + mixedCharacters(30, 4) + "\n", "sk_live_51" + mixedCharacters(30, 4)},
        {"Hugging Face token", "hf_" + mixedCharacters(34, 10) + "\n", "hf_" + mixedCharacters(34, 10)},
        {"fish history", "- cmd: export GITHUB_TOKEN=" + ghp + "\n  when: 1700000000\n", ghp},
        {"shell history under a custom name", ": 1700000000:0;export VAULT_TOKEN=" + hex + "\n", hex},
        {"client secret in an OAuth client file",
         "{\"installed\":{\"client_id\":\"123.apps.googleusercontent.com\",\"client_secret\":\"GOCSPX-" + mixedCharacters(28, 6)
             + "\"}}\n",
         "GOCSPX-" + mixedCharacters(28, 6)},
    };
}

inline QList<CredentialForm> readableCredentialTalk()
{
    return {
        {"a document about passwords",
         "Choose a strong password.\nThe password must be at least 12 characters long.\nPassword: see the team vault\n"
         "Never write your password = never share it.\n",
         {}},
        {"a README naming aws_access_key_id in prose",
         "Set aws_access_key_id and aws_secret_access_key in ~/.aws/credentials, then run aws configure.\n", {}},
        {"a README with placeholders",
         "[default]\naws_access_key_id = <your access key id>\naws_secret_access_key = <your secret access key>\n", {}},
        {"AWS's documented example keys",
         "aws_access_key_id = AKIAIOSFODNN7EXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n", {}},
        {"code that passes a password along",
         "def login(form):\n    password = form.password\n    token = get_token(password)\n    self.access_token = token\n"
         "    PASSWORD = os.environ[\"PASSWORD\"]\n",
         {}},
        {"a TypeScript interface",
         "interface Login {\n  password: string;\n  token?: string;\n}\nconst body = { password: hashedPassword, token: sessionToken };\n",
         {}},
        {"a configuration without secrets", "[core]\n\teditor = vim\n[user]\n\tname = Al\n\temail = al@mail.org\n", {}},
        {"a shell script reading a password",
         "read -s DB_PASSWORD\nexport DB_PASSWORD=\"$DB_PASSWORD\"\nPGPASSWORD=$DB_PASSWORD psql -h db\n", {}},
        {"a compose file with variables",
         "services:\n  db:\n    environment:\n      POSTGRES_PASSWORD: ${POSTGRES_PASSWORD}\n      - MYSQL_ROOT_PASSWORD=changeme\n",
         {}},
        {"words that begin like tokens", "The task-force ask-me-anything sk-learn release notes; ghp_ tokens are described below.\n", {}},
        {"notes on machine learning", "machine learning is fun\npassword policies are strict\n", {}},
        {"URLs without a password", "git clone https://me@github.com/me/repo.git\nSee https://user:password@host/ for the form.\n", {}},
        {"time codes", "Chapter marks\n00:01:02:03:04\n12:30:45:10:20\n", {}},
        {"a JSON schema", "{\"password\": {\"type\": \"string\", \"minLength\": 12}}\n", {}},
    };
}
